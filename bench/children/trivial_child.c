/* The cheapest child there is: it starts and exits with status 0. What it
 * costs to run is then almost wholly the cost of starting and collecting a
 * child, which is what the spawn comparison measures. */
int main(void) { return 0; }
